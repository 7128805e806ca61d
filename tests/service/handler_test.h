// The service's actions called directly, on SQLite in a temporary folder and the test course.
// The accounts are made once, in a template store (hashing their passwords is slow), and every
// case starts from a fresh copy of it.
#pragma once

#include "service/course_book.h"
#include "service/handlers.h"
#include "service/secrets.h"
#include "service/store.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

class handler_test : public QObject {
  protected:
    QTemporaryDir template_, dir_;
    std::unique_ptr<service::course_book> course_;
    std::unique_ptr<service::store> db_;
    std::unique_ptr<service::handlers> h_;

    // Loads the course and opens the template store (not migrated yet); the caller fills it and
    // closes it before the first case.
    std::unique_ptr<service::store> open_template(QString *error) {
        if (!service::secrets::init()) {
            *error = QStringLiteral("no secrets");
            return nullptr;
        }
        course_ = service::course_book::load(test_support::fixture_pack(), error);
        if (!course_) return nullptr;
        return service::store::open(template_.path(), {}, error);
    }

    // A fresh copy of the template store with handlers over it on the given clock (seconds).
    void reset_store(service::settings s, std::function<qint64()> clock) {
        h_.reset();
        db_.reset();
        QDir(dir_.path()).removeRecursively();
        QDir().mkpath(dir_.path());
        QVERIFY(QFile::copy(template_.filePath("kelvano.sqlite"), dir_.filePath("kelvano.sqlite")));
        QString error;
        db_ = service::store::open(dir_.path(), {}, &error);
        QVERIFY2(db_, qPrintable(error));
        h_ = std::make_unique<service::handlers>(*db_, *course_, s);
        h_->clock = std::move(clock);
    }
};
