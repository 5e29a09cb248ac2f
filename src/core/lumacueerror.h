// The one exception type of the program: a failure with a message for the user.
#pragma once

#include <QString>

#include <exception>

// Thrown for failures that end the current command; the application's event
// loop shows the message in the standard error box. Expected outcomes are
// returned as values instead.
class LumacueError : public std::exception
{
public:
    explicit LumacueError(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
