#pragma once
// Where layouts are kept by name. The module binds a store to its templates table (the layout
// is one value found by the template's description); the command line and tests use folders
// and memory.
#include "report/Layout.h"

#include <QHash>
#include <QString>

namespace velta::report {

class LayoutStore {
public:
    virtual ~LayoutStore() = default;
    // The stored text of the layout called `name`; throws ReportError when there is none.
    virtual QString loadText(const QString& name) = 0;
    // Replaces (or creates) the stored text of `name`.
    virtual void saveText(const QString& name, const QString& text) = 0;

    // Read and parse / write the canonical text. An empty stored value is an empty layout.
    Layout load(const QString& name);
    void save(const QString& name, const Layout& layout);
};

// Layouts kept in memory (tests, designer scratch).
class MemoryLayoutStore : public LayoutStore {
public:
    QString loadText(const QString& name) override;
    void saveText(const QString& name, const QString& text) override;
    bool contains(const QString& name) const { return texts_.contains(name); }

private:
    QHash<QString, QString> texts_;
};

// Layouts kept as files "<name>.vrl" in a folder. Names that are not plain file names
// (path separators, "..", empty) are refused.
class FolderLayoutStore : public LayoutStore {
public:
    explicit FolderLayoutStore(QString folder);
    QString loadText(const QString& name) override;
    void saveText(const QString& name, const QString& text) override;
    QString pathOf(const QString& name) const;

private:
    QString folder_;
};

} // namespace velta::report
