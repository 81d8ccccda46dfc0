#pragma once
// Sets the process's default locale for the life of the object.
#include <QLocale>

namespace velta::test {

struct LocaleScope {
    explicit LocaleScope(QLocale::Language lang, QLocale::Territory t) : saved(QLocale())
    {
        QLocale::setDefault(QLocale(lang, t));
    }
    ~LocaleScope() { QLocale::setDefault(saved); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
    QLocale saved;
};

inline LocaleScope brazil() { return LocaleScope(QLocale::Portuguese, QLocale::Brazil); }
inline LocaleScope english() { return LocaleScope(QLocale::English, QLocale::UnitedStates); }

} // namespace velta::test
