// The bridge to Android's Java classes. The game calls Java by class or object handle, method
// name and arguments; a pending Java exception after a call counts as that call's failure.
// Object handles are texts the Java side hands out; "activity" is the running activity (the
// game's context), and null objects come back as an invalid QVariant.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>

class android_bridge {
  public:
    virtual ~android_bridge() = default;
    // Calls a static method ("android.os.Build$VERSION" "SDK_INT" reads a static field) or, when
    // target is an object handle returned earlier, an instance method. Sets *java_exception when
    // the call raised.
    virtual QVariant call(const QString &target, const QString &method, const QVariantList &args,
                          bool *java_exception) = 0;
    // Runs work on Android's UI thread; its result comes back on the main loop.
    virtual void run_on_ui_thread(std::function<void()> work) = 0;
    virtual bool has_permission(const QString &permission) const = 0;
    virtual void request_permission(const QString &permission) = 0;
};

// A scripted Java side for tests. Answers come from `queued` first, then are looked up by
// "target::method(arg,arg)", then by "target::method". Objects made with make_object answer reflection as
// Java does (getClass, getField(name) then get/getInt on the object, java.util.Arrays.asList over an array
// made with make_array, iterator, hasNext, next), so code that reads Java fields can be tested as it runs.
class fake_android_bridge : public android_bridge {
  public:
    QMap<QString, QVariant> answers;
    QMap<QString, QVariantList> queued; // answered one by one, before answers, until used up
    QList<QVariantList> arguments;      // the arguments of every call, beside calls
    QStringList throwing;               // "target::method" or "target::method(args)" keys that raise
    QStringList granted;                // permissions held
    QStringList calls;                  // every "target::method" called, in order
    QStringList calls_with_args;        // the same as "target::method(arg,arg)"
    QStringList permission_requests;

    QVariant call(const QString &target, const QString &method, const QVariantList &args,
                  bool *java_exception) override;
    void run_on_ui_thread(std::function<void()> work) override { work(); }
    bool has_permission(const QString &permission) const override { return granted.contains(permission); }
    void request_permission(const QString &permission) override { permission_requests.append(permission); }

    // A Java object with public fields; returns its handle.
    QString make_object(const QVariantMap &fields);
    // A Java object array (items are handles, or invalid for null elements); returns its handle.
    QString make_array(const QVariantList &items);

  private:
    QVariant reflect(const QString &target, const QString &method, const QVariantList &args, bool *handled);
    QMap<QString, QVariantMap> objects_;
    QMap<QString, QVariantList> arrays_;
    QMap<QString, int> iterators_; // iterator handle -> next index; the array is in iterator_of_
    QMap<QString, QString> iterator_of_;
    int next_handle_ = 0;
};
