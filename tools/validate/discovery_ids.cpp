// The game's discovery tables reduced to the ids the validator compares against.
#include "tools/validate/discovery_ids.h"

#include "activities/discovery.h"
#include "content/content.h"

namespace discovery_ids {

// Flattens the game's discovery tables into id lists and a name map that callers read by const
// reference. Each function builds its table in a lambda that initialises a function-local static,
// so the work is done once, on the first call, and the reference stays valid after that. The
// functions do not depend on one another and can be called in any order.
const QMap<QString, QStringList> &objects() {
    static const QMap<QString, QStringList> table = [] {
        QMap<QString, QStringList> out;
        for (const QString &venue : content::all_ids())
            for (const discovery::inspect_object &o : discovery::objects_for(venue))
                out[venue].append(o.id);
        return out;
    }();
    return table;
}

const QMap<QString, object_name> &object_names() {
    static const QMap<QString, object_name> table = [] {
        QMap<QString, object_name> out;
        // An id found at two venues keeps the names from the later one, since insert replaces the
        // value.
        for (const QString &venue : content::all_ids())
            for (const discovery::inspect_object &o : discovery::objects_for(venue))
                out.insert(o.id, {o.name_en, o.name_tr});
        return out;
    }();
    return table;
}

const QStringList &routes() {
    static const QStringList table = [] {
        QStringList out;
        for (const discovery::route &r : discovery::ROUTES)
            out.append(r.id);
        return out;
    }();
    return table;
}

const QMap<QString, QStringList> &boards() {
    static const QMap<QString, QStringList> table = [] {
        QMap<QString, QStringList> out;
        // Boards that share a quest add to one list; a board without options creates no entry.
        for (const discovery::board &b : discovery::BOARDS)
            for (const discovery::board_option &o : b.options)
                out[b.quest].append(o.id);
        return out;
    }();
    return table;
}

} // namespace discovery_ids
