// The fixed catalog of the 40 avatars: names, outfit titles, age bands, sex and mirrored poses.
#pragma once

#include <QList>
#include <QString>

namespace avatar_catalog {

struct item {
    const char *name;
    const char *title_tr;
    const char *title_en;
};

inline constexpr int COUNT = 40;
inline constexpr int YOUTH_BASE = 20;

// Index by avatar id: 0..19 adults, 20..39 youth; even female, odd male.
extern const item ITEMS[COUNT];

// Pose keys whose left-facing figure the sheet holds the other way round.
bool mirrored(int id, const QString &pose_key);
QString sex(int id);
bool allowed(int id, int age);
int first_for_age(int id, int age);
QList<int> group(int sex_id, int age = 18);
QString title(int id, const QString &language);

bool youth(int id);
QString name(int id);

} // namespace avatar_catalog
