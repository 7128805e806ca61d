// Work that runs on the thread pool where there is one (QFuture and QtConcurrent::run), and at once
// where there is not (the browser build has one thread): the town asks and later takes the result
// the same way on both.
#pragma once

#include <QtCore/qglobal.h>
#include <QtCore/qtcore-config.h>

#if QT_CONFIG(concurrent)
#include <QFuture>
#include <QtConcurrent>

template <typename T> using background_job = QFuture<T>;

template <typename F, typename... Args> auto start_background_job(F &&f, Args &&...args) {
    return QtConcurrent::run(std::forward<F>(f), std::forward<Args>(args)...);
}

#else
#include <optional>
#include <type_traits>
#include <utility>

template <typename T> class background_job {
  public:
    background_job() = default;
    explicit background_job(T value) : value_(std::move(value)) {}
    bool isValid() const { return value_.has_value(); }
    bool isFinished() const { return value_.has_value(); }
    void waitForFinished() const {}
    T result() const { return *value_; }

  private:
    std::optional<T> value_;
};

template <typename F, typename... Args> auto start_background_job(F &&f, Args &&...args) {
    using result = std::decay_t<std::invoke_result_t<F, Args...>>;
    return background_job<result>(std::forward<F>(f)(std::forward<Args>(args)...));
}
#endif
