#pragma once
// A folder tree made in a fresh temporary folder from a compact description,
// one entry a line:
//   "a/b/"                         a folder (parents are made as needed)
//   "a/location.info << Lake;..."  a file with the given bytes
//   "a/x.jpg"                      an empty file
//   "a/up -> .."                   a symbolic link to the given target
// The folder and everything in it is removed when the tree goes away.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

class TestTree {
public:
    explicit TestTree(std::initializer_list<const char *> entries = {});

    bool isValid() const { return valid; }
    QString path() const;
    QString filePath(const QString &relative) const;

    void add(const char *entry);
    bool makeFolder(const QString &relative);
    bool writeFile(const QString &relative, const QByteArray &bytes);
    bool makeLink(const QString &relative, const QString &target);

private:
    QTemporaryDir root;
    bool valid = true;
};
