#pragma once
// A folder tree made in a fresh temporary folder from a compact description,
// one entry a line:
//   "a/b/"                         a folder (parents are made as needed)
//   "a/location.info << Lake;..."  a file with the given bytes
//   "a/x.jpg"                      an empty file
//   "a/up -> .."                   a symbolic link to the given target
//   "a/pipe |"                     a named pipe (FIFO)
// Names are bytes, used as they are, so they need not be UTF-8
// ("caf\xe9/location.info << ..."); names given as text are written in UTF-8.
// A step that fails warns with the name and the system's reason and leaves
// the tree invalid: callers check the step's result or isValid().
// The folder and everything in it is removed when the tree goes away.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>

// A path inside the tree, relative to its root.
struct TreePath {
    TreePath(const char *bytes) : bytes(bytes) {}
    TreePath(const QByteArray &bytes) : bytes(bytes) {}
    TreePath(const QString &text) : bytes(text.toUtf8()) {}
    QByteArray bytes;
};

class TestTree {
public:
    explicit TestTree(std::initializer_list<const char *> entries = {});
    ~TestTree();
    TestTree(const TestTree &) = delete;
    TestTree &operator=(const TestTree &) = delete;

    bool isValid() const { return valid; }
    QString path() const;
    QString filePath(const QString &relative) const;

    void add(const QByteArray &entry);
    bool makeFolder(const TreePath &relative);
    bool writeFile(const TreePath &relative, const QByteArray &bytes);
    bool makeLink(const TreePath &relative, const TreePath &target);
    bool makeFifo(const TreePath &relative);

private:
    QByteArray fullPath(const TreePath &relative) const;
    bool makeParent(const TreePath &relative);
    bool failed(const char *step, const TreePath &relative, const QString &reason);

    QTemporaryDir root;
    bool valid = true;
};
