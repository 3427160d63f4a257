#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Thrown by the message readers when a reply is malformed: a field runs past the end of the body, a size
// is beyond what a reply may hold, or a compressed body does not expand to its announced length. After it
// the connection's stream position is unknown: the caller drops the connection.
class CCancelableSocketBufferException : public std::exception
{
public:
    explicit CCancelableSocketBufferException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }

    QString GetErrorMessage() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};
