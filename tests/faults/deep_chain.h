#pragma once
// Folder chains deeper than any path the system accepts whole, made and
// removed one level at a time relative to the folder above.

#include <QByteArray>
#include <QString>

#include <utility>

// Makes `levels` nested folders named `name` below `root`, with a file
// `fileName` holding `content` in the deepest one.
bool makeDeepChain(const QString &root, int levels, const QByteArray &name, const QByteArray &fileName,
                   const QByteArray &content);

// Removes such a chain (and anything else) below `root`/`name`.
bool removeDeepChain(const QString &root, const QByteArray &name);

// Removes the folder `root`/`name` and all below it when the scope ends,
// also when a test fails half-way.
class ChainRemover {
public:
    ChainRemover(QString root, QByteArray name) : root(std::move(root)), name(std::move(name)) {}
    ~ChainRemover() { removeDeepChain(root, name); }
    ChainRemover(const ChainRemover &) = delete;
    ChainRemover &operator=(const ChainRemover &) = delete;

private:
    QString root;
    QByteArray name;
};
