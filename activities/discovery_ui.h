// The discovery scene: the keeper's bubble with the quest line, the way back to town, and the
// status panel whose feedback and actions follow the quest's state; the object buttons over the
// interior where the learner picks a thing.
#pragma once

#include "activities/discovery.h"

#include <QPointer>
#include <QString>
#include <functional>

class app_host;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace discovery_ui {

// The root's working fields of the quest flow.
struct fields {
    QString discovery_id;        // the quest shown in the scene
    QString pending_discovery;   // quest to open when the current walk arrives; "" when none
    bool discovery_trip = false; // the park quest's ride is under way
    QPointer<QWidget> discovery_layer;
    QPointer<QLabel> discovery_feedback;
};

// Builds the scene for f.discovery_id at the root's current venue, replacing the previous layer.
void render(app_host &app, fields &f);
// A primary wide button whose caption wraps between words, added to the status column.
QPushButton *add_action(app_host &app, QVBoxLayout *box, const QString &key, const QString &text,
                        std::function<void()> action);
QList<discovery::inspect_object> objects_for(const QString &venue);
bool done_state(const app_host &app, const QString &id);
// Removes the scene's layer (any other tab, or the next render).
void clear(fields &f);

// Bubble placement of the scene outside the garden.
struct placement {
    QPointF position;
    double width = 0;
};
placement bubble_placement(const QString &venue);

} // namespace discovery_ui
