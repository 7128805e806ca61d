/*
 * Answers each call in a fixed order: scripted exceptions, then queued answers, then fixed
 * answers, and last a small imitation of Java reflection over the objects and arrays made here.
 * Most reflection state travels in the handle text itself: getClass on "object:1" gives
 * "class-of:object:1", getField("x") on that gives "field:x", and get on that looks up x in the
 * object passed as argument. Iterators are the exception, since their position must last between
 * calls. One counter numbers objects, arrays and iterators alike.
 */
#include "platform/android_bridge.h"

namespace {

// Target "T::m" with arguments 1 and "x" becomes "T::m(1,x)"; with no arguments it becomes
// "T::m()".
QString key_with_args(const QString &key, const QVariantList &args) {
    QStringList parts;
    for (const QVariant &a : args)
        parts.append(a.toString());
    return key + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

QString fake_android_bridge::make_object(const QVariantMap &fields) {
    const QString handle = QStringLiteral("object:%1").arg(++next_handle_);
    objects_.insert(handle, fields);
    return handle;
}

QString fake_android_bridge::make_array(const QVariantList &items) {
    const QString handle = QStringLiteral("array:%1").arg(++next_handle_);
    arrays_.insert(handle, items);
    return handle;
}

// The handled flag separates a valid answer that is null, such as a field holding an invalid
// QVariant, from a call that nothing here recognises.
QVariant fake_android_bridge::reflect(const QString &target, const QString &method, const QVariantList &args,
                                      bool *handled) {
    *handled = true;
    if (objects_.contains(target) && method == QLatin1String("getClass"))
        return QStringLiteral("class-of:") + target;
    if (target.startsWith(QLatin1String("class-of:")) && method == QLatin1String("getField") &&
        args.size() == 1)
        return QStringLiteral("field:") + args.first().toString();
    if (target.startsWith(QLatin1String("field:")) && args.size() == 1 &&
        (method == QLatin1String("get") || method == QLatin1String("getInt"))) {
        const QString name = target.mid(6);
        const QVariantMap fields = objects_.value(args.first().toString());
        if (!fields.contains(name)) {
            *handled = false; // NoSuchField: a Java exception below
            return {};
        }
        return method == QLatin1String("getInt") ? QVariant(fields.value(name).toInt()) : fields.value(name);
    }
    if (target == QLatin1String("java.util.Arrays") && method == QLatin1String("asList") &&
        args.size() == 1 && arrays_.contains(args.first().toString()))
        return QStringLiteral("list-of:") + args.first().toString();
    if (target.startsWith(QLatin1String("list-of:")) && method == QLatin1String("iterator")) {
        const QString handle = QStringLiteral("iterator:%1").arg(++next_handle_);
        iterator_of_.insert(handle, target.mid(8));
        iterators_.insert(handle, 0);
        return handle;
    }
    if (iterators_.contains(target)) {
        const QVariantList &items = arrays_[iterator_of_.value(target)];
        // A reference, so that next moves the stored index on for the following call.
        int &at = iterators_[target];
        if (method == QLatin1String("hasNext")) return at < items.size();
        if (method == QLatin1String("next") && at < items.size()) return items.at(at++);
    }
    *handled = false;
    return {};
}

QVariant fake_android_bridge::call(const QString &target, const QString &method, const QVariantList &args,
                                   bool *java_exception) {
    const QString key = target + QStringLiteral("::") + method;
    const QString full = key_with_args(key, args);
    // Logged before the outcome is known, so raising calls are recorded too and the three lists
    // keep matching indexes.
    calls.append(key);
    calls_with_args.append(full);
    arguments.append(args);
    bool raised = throwing.contains(key) || throwing.contains(full);
    QVariant answer;
    auto next = queued.find(key);
    // A raising call takes nothing from the queue. The queue is keyed without arguments, and once
    // emptied it falls through to the fixed answers.
    if (!raised && next != queued.end() && !next->isEmpty()) {
        answer = next->takeFirst();
    } else if (!raised) {
        // Tested with contains, so a scripted invalid QVariant counts as an answer of null and
        // does not reach reflection.
        if (answers.contains(full)) {
            answer = answers.value(full);
        } else if (answers.contains(key)) {
            answer = answers.value(key);
        } else {
            bool handled = false;
            answer = reflect(target, method, args, &handled);
            // Reflection on a field the object lacks raises, as Java's getField does.
            if (!handled && target.startsWith(QLatin1String("field:"))) raised = true;
        }
    }
    if (java_exception) *java_exception = raised;
    return raised ? QVariant() : answer;
}
