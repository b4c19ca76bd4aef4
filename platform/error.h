#pragma once

#include <QString>
#include <exception>

// An error that ends the command that raised it; the front end shows its message.
class EPulmekError : public std::exception
{
public:
    explicit EPulmekError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
