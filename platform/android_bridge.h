// The bridge to Android's Java classes. The game calls Java by class or object handle, method
// name and arguments; a pending Java exception after a call counts as that call's failure.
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

// A scripted Java side for tests: answers are looked up by "target::method".
class fake_android_bridge : public android_bridge {
  public:
    QMap<QString, QVariant> answers;
    QMap<QString, QVariantList> queued; // answered one by one, before answers, until used up
    QList<QVariantList> arguments;      // the arguments of every call, beside calls
    QStringList throwing;      // "target::method" keys that raise a Java exception
    QStringList granted;       // permissions held
    QStringList calls;         // every "target::method" called, in order
    QStringList permission_requests;

    QVariant call(const QString &target, const QString &method, const QVariantList &args,
                  bool *java_exception) override;
    void run_on_ui_thread(std::function<void()> work) override { work(); }
    bool has_permission(const QString &permission) const override { return granted.contains(permission); }
    void request_permission(const QString &permission) override { permission_requests.append(permission); }
};
