// Results as values: what a function made, or why it could not.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>

// The failed side of a Result: a message worded for the user. It converts to
// a Result of any type, so a failure passes up through callers unchanged:
//     return Failure(QStringLiteral("Cannot open ..."));
//     if (!lines) return Failure(lines.error());
class Failure
{
public:
    explicit Failure(QString message)
        : m_message(std::move(message))
    { }

    const QString &message() const & { return m_message; }
    QString message() && { return std::move(m_message); }

private:
    QString m_message;
};

// A value of T, or the message of a failure. Qt does not let exceptions pass
// through its event loop, slots or timers, so a function that can fail says
// so in its type and the caller decides where the message is shown.
//
// Constructed explicitly, so a Result<QString> never mistakes a message for a
// value: Result<T>::success(value), Result<T>::failure(message), or a Failure.
template <typename T> class [[nodiscard]] Result
{
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(QString message) { return Result(Failure(std::move(message))); }

    Result(Failure failure)
        : m_state(std::in_place_index<1>, std::move(failure))
    { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success: asking a failure for its value is a programming error.
    const T &value() const &
    {
        assertOk();
        return *std::get_if<0>(&m_state);
    }
    T &value() &
    {
        assertOk();
        return *std::get_if<0>(&m_state);
    }
    T &&value() &&
    {
        assertOk();
        return std::move(*std::get_if<0>(&m_state));
    }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }

    T valueOr(T fallback) const & { return ok() ? *std::get_if<0>(&m_state) : std::move(fallback); }

    // Empty on success.
    QString error() const { return ok() ? QString() : std::get_if<1>(&m_state)->message(); }

private:
    Result(std::in_place_index_t<0>, T value)
        : m_state(std::in_place_index<0>, std::move(value))
    { }

    void assertOk() const
    {
        if (!ok())
            qFatal("Result::value() called on a failure: %s", qUtf8Printable(error()));
    }

    std::variant<T, Failure> m_state;
};

// Success with nothing to return, or the message of a failure.
template <> class [[nodiscard]] Result<void>
{
public:
    static Result success() { return Result(); }
    static Result failure(QString message) { return Result(Failure(std::move(message))); }

    Result(Failure failure)
        : m_error(std::move(failure).message())
    { }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    // Empty on success.
    QString error() const { return m_error.value_or(QString()); }

private:
    Result() = default;

    std::optional<QString> m_error;
};
