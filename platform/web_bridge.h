// The browser page that hosts the web build: its origin, its variables, navigation.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

class web_bridge {
  public:
    virtual ~web_bridge() = default;
    // Scheme, host and port of the page, e.g. "https://example.org" or "http://127.0.0.1:8080".
    virtual QString origin() const = 0;
    // A variable of the page's window object; undefined when absent.
    virtual QJsonValue page_variable(const QString &name) const = 0;
    // Sends the page to a path on its own site.
    virtual void navigate(const QString &path) = 0;
};

// A page whose answers tests set; it records where it was sent.
class fake_web_bridge : public web_bridge {
  public:
    QString page_origin;
    QJsonObject variables;
    QStringList navigations;

    QString origin() const override { return page_origin; }
    QJsonValue page_variable(const QString &name) const override;
    void navigate(const QString &path) override { navigations.append(path); }
};
