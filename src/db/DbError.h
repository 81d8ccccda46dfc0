#pragma once
#include <QString>
#include <stdexcept>

namespace velta::db {

// An error raised by the database layer or passed up from the driver. The text is what the
// user sees; `nativeCode` is the driver's error code when there is one.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text, QString nativeCode = {})
        : std::runtime_error(text.toStdString()), text_(text), nativeCode_(std::move(nativeCode))
    {
    }
    const QString& text() const noexcept { return text_; }
    const QString& nativeCode() const noexcept { return nativeCode_; }

private:
    QString text_;
    QString nativeCode_;
};

} // namespace velta::db
