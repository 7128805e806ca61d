// The age gate: a full-screen overlay with day, month and year pickers that blocks the game until a
// valid birth date has been accepted and stored.
#pragma once

#include "ui/panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class app_host;
class profile_service;

class age_gate : public panel {
    Q_OBJECT
  public:
    // Builds the overlay over the whole interface layer, sets the root's `age_required` and locks
    // the town. A gate already open is replaced. `service` is the online account, if any.
    static age_gate *show_age_gate(app_host &app, profile_service *service = nullptr);
    // The gate now open on the root, or null.
    static age_gate *open(const app_host &app);

    // QA runs only; they do nothing outside QA mode.
    static void submit_age_text(app_host &app, const QString &text);
    static void submit_age(app_host &app, int age);

    // Brings the day picker in line with the chosen month and year.
    void update_birth_days();
    // The save button: checks that all three are chosen and submits the date.
    void save();
    // Validates, stores and closes the gate; waits for the service when signed in.
    QCoro::Task<> submit_birth_date(QString date);

    // The service's date when it has told one, otherwise the device's.
    QString today() const;

    QComboBox *birth_day = nullptr;
    QComboBox *birth_month = nullptr;
    QComboBox *birth_year = nullptr;
    QLabel *age_feedback = nullptr;
    QPushButton *save_button = nullptr;
    bool birth_saving = false;

    static int chosen(const QComboBox *picker);

  protected:
    bool focusNextPrevChild(bool next) override;

  private:
    age_gate(app_host &app, profile_service *service);
    void build();
    // Sizes the card to its content at the learner's text size.
    void fit_card();
    void finish(const QString &date);

    app_host &app_;
    profile_service *service_;
    QWidget *card_ = nullptr;
};
