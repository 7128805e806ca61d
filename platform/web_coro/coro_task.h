// Coroutine tasks and waits for the browser build, whose C++ library has only
// <experimental/coroutine>: the same spelling as the desktop's coroutine library (QCoro::Task,
// qCoro(reply).waitForFinished, QCoro::sleepFor), so the game's code is one text on every platform.
//
// A task starts at once and runs to its first wait. Awaiting it resumes the awaiter when it ends; a
// task nobody holds any longer finishes on its own and frees itself. No await hands over by a tail call
// (await_suspend never returns a handle, nor ends in a resume), so the module needs no WebAssembly
// tail calls and runs in browsers without them.
#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#if __has_include(<coroutine>)
#include <coroutine>
namespace kelvano_coro_std = std;
#else
#include <experimental/coroutine>
namespace kelvano_coro_std = std::experimental;
#endif

namespace QCoro {

template <typename T = void> class Task;

namespace detail {

using handle = kelvano_coro_std::coroutine_handle<>;

struct promise_base {
    handle continuation;
    bool detached = false; // the Task object is gone: the frame frees itself at the end

    kelvano_coro_std::suspend_never initial_suspend() noexcept { return {}; }
    struct final_awaiter {
        bool await_ready() noexcept { return false; }
        template <typename P> bool await_suspend(kelvano_coro_std::coroutine_handle<P> self) noexcept {
            promise_base &p = self.promise();
            if (p.continuation) {
                // The awaiter may destroy this frame while it runs; nothing of it is touched after.
                handle next = p.continuation;
                // A resume right before the suspension would be turned into a tail call, which
                // WebAssembly has only behind a flag; the read after it keeps it a plain call.
                volatile bool suspended = true;
                next.resume();
                return suspended;
            }
            return !p.detached; // false: run off the end, which frees the frame
        }
        void await_resume() noexcept {}
    };
    final_awaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T> struct promise : promise_base {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <typename U> void return_value(U &&v) { value.emplace(std::forward<U>(v)); }
    T take() { return std::move(*value); }
};

template <> struct promise<void> : promise_base {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void take() noexcept {}
};

} // namespace detail

template <typename T> class Task {
  public:
    using promise_type = detail::promise<T>;
    using handle_type = kelvano_coro_std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(handle_type h) noexcept : h_(h) {}
    Task(Task &&other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task &operator=(Task &&other) noexcept {
        if (this != &other) {
            release();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task() { release(); }

    bool isReady() const noexcept { return !h_ || h_.done(); }

    auto operator co_await() &&noexcept { return awaiter{h_}; }
    auto operator co_await() &noexcept { return awaiter{h_}; }

  private:
    struct awaiter {
        handle_type h;
        bool await_ready() const noexcept { return !h || h.done(); }
        void await_suspend(detail::handle waiting) noexcept { h.promise().continuation = waiting; }
        T await_resume() { return h.promise().take(); }
    };

    void release() noexcept {
        if (!h_) return;
        if (h_.done())
            h_.destroy();
        else
            h_.promise().detached = true;
        h_ = {};
    }

    handle_type h_;
};

namespace detail {
template <typename T> Task<T> promise<T>::get_return_object() noexcept {
    return Task<T>(Task<T>::handle_type::from_promise(*this));
}
inline Task<void> promise<void>::get_return_object() noexcept {
    return Task<void>(Task<void>::handle_type::from_promise(*this));
}

// Resumes a coroutine once, from the first of several Qt signals; the others are then ignored.
struct once {
    handle waiting;
    bool fired = false;
    bool result = false;
};

} // namespace detail

// Waits the given time on the event loop.
inline auto sleepFor(std::chrono::milliseconds duration) {
    struct awaiter {
        std::chrono::milliseconds duration;
        bool await_ready() const noexcept { return duration.count() <= 0; }
        void await_suspend(detail::handle waiting) {
            QTimer::singleShot(duration, [waiting]() mutable { waiting.resume(); });
        }
        void await_resume() noexcept {}
    };
    return awaiter{duration};
}

namespace detail {
class reply_waits {
  public:
    explicit reply_waits(QNetworkReply *reply) : reply_(reply) {}

    // True when the reply finished; false on the time-out (-1: none) or when the reply was deleted.
    auto waitForFinished(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
        struct awaiter {
            QPointer<QNetworkReply> reply;
            std::chrono::milliseconds timeout;
            std::shared_ptr<once> state = std::make_shared<once>();
            std::unique_ptr<QObject> guard; // owns the connections and the timer

            bool await_ready() const noexcept { return !reply || reply->isFinished(); }
            void await_suspend(handle waiting) {
                state->waiting = waiting;
                guard = std::make_unique<QObject>();
                const auto fire = [s = state](bool finished) {
                    if (s->fired) return;
                    s->fired = true;
                    s->result = finished;
                    s->waiting.resume();
                };
                QObject::connect(reply.data(), &QNetworkReply::finished, guard.get(), [fire] { fire(true); });
                QObject::connect(reply.data(), &QObject::destroyed, guard.get(), [fire] { fire(false); });
                if (timeout.count() >= 0) {
                    auto *timer = new QTimer(guard.get());
                    timer->setSingleShot(true);
                    QObject::connect(timer, &QTimer::timeout, guard.get(), [fire] { fire(false); });
                    timer->start(timeout);
                }
            }
            bool await_resume() {
                // Resumed from inside one of guard's slots: it goes once that slot has returned.
                if (guard) guard.release()->deleteLater();
                if (!state->fired) return reply && reply->isFinished();
                return state->result;
            }
        };
        return awaiter{reply_, timeout, std::make_shared<once>(), nullptr};
    }

  private:
    QPointer<QNetworkReply> reply_;
};
} // namespace detail

} // namespace QCoro

inline QCoro::detail::reply_waits qCoro(QNetworkReply *reply) {
    return QCoro::detail::reply_waits(reply);
}

// Waits for the next emission of a signal of obj (its arguments are not handed over). When obj is
// destroyed first, the wait ends as well, so that no coroutine waits for ever on an object gone.
template <typename T, typename... Args> auto qCoro(T *obj, void (T::*signal)(Args...)) {
    struct awaiter {
        QPointer<T> obj;
        void (T::*signal)(Args...);
        std::shared_ptr<QCoro::detail::once> state = std::make_shared<QCoro::detail::once>();
        std::unique_ptr<QObject> guard; // owns the connections

        bool await_ready() const noexcept { return !obj; }
        void await_suspend(QCoro::detail::handle waiting) {
            state->waiting = waiting;
            guard = std::make_unique<QObject>();
            const auto fire = [s = state] {
                if (s->fired) return;
                s->fired = true;
                s->waiting.resume();
            };
            QObject::connect(obj.data(), signal, guard.get(), [fire](Args...) { fire(); });
            QObject::connect(obj.data(), &QObject::destroyed, guard.get(), [fire] { fire(); });
        }
        void await_resume() {
            // Resumed from inside one of guard's slots: it goes once that slot has returned.
            if (guard) guard.release()->deleteLater();
        }
    };
    return awaiter{obj, signal, std::make_shared<QCoro::detail::once>(), nullptr};
}
