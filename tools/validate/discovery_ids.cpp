// Copy of the game's object, route and board ids for checking quests.
#include "tools/validate/discovery_ids.h"

namespace discovery_ids {

const QMap<QString, QStringList> &objects() {
    static const QMap<QString, QStringList> table = {
        {"market", {"red_apples", "green_apples", "bread"}},
        {"cafe", {"croissant", "cream_cake", "chocolate_cake"}},
        {"bakery", {"six_rolls", "two_croissants", "muffins"}},
        {"bookshop", {"blue_map", "green_guide", "red_novel"}},
        {"florist", {"five_tulips", "red_roses", "white_daisies"}},
        {"museum", {"brass_compass", "oak_leaf", "ceramic_vase"}},
        {"postoffice", {"garden_postcard", "red_envelope", "padded_parcel"}},
        {"cycle", {"blue_helmet", "red_helmet", "green_cycle_map"}},
        {"glasshouse", {"palm_leaf", "garden_rose"}},
        {"lily_pond", {"swimming_ducks", "water_lilies"}},
        {"clothes", {"blue_scarf", "red_scarf", "striped_scarf"}},
        {"hillcrest_library", {"local_history_guide", "library_leaflet", "library_clock"}},
        {"southbank_books", {"sb_blue_bridge", "sb_red_bus", "sb_green_park"}},
        {"shambles_chocolate", {"yk_blue_star", "yk_red_star", "yk_blue_round"}},
        {"shambles_tailor", {"yk_checked", "yk_striped", "yk_plain"}},
        {"shambles_antiques", {"yk_brass", "yk_spoon", "yk_notebook"}},
    };
    return table;
}

const QStringList &routes() {
    static const QStringList table = {"route_8", "route_12", "route_21"};
    return table;
}

const QMap<QString, QStringList> &boards() {
    static const QMap<QString, QStringList> table = {
        {"yk_owner", {"yk_oliver", "yk_emily", "yk_daisy"}},
        {"sb_finish", {"finish_2030", "finish_2045", "finish_2115"}},
        {"sb_budget", {"budget_7_2", "budget_10_2", "budget_7_5"}},
        {"sb_departure", {"leave_1830", "leave_1840", "leave_1820"}},
        {"hillcrest_breakfast", {"breakfast_0830", "breakfast_0930", "breakfast_0630"}},
        {"hillcrest_collect", {"collection_1730", "collection_1630", "collection_1800"}},
        {"harbour_lunch", {"soup_water_8", "sandwich_juice_11", "soup_juice_9"}},
        {"harbour_weather", {"covered_1100", "open_1000", "covered_today"}},
        {"garden_meeting", {"garden_1315_4", "garden_1345_4", "centre_1315_7"}},
        {"museum_platform", {"museum_1030_2", "museum_1130_1", "seaside_1030_3"}},
    };
    return table;
}

} // namespace discovery_ids
