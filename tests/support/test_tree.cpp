#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

TestTree::TestTree(std::initializer_list<const char *> entries)
{
    valid = root.isValid();
    for (const char *entry : entries)
        add(entry);
}

QString TestTree::path() const
{
    return root.path();
}

QString TestTree::filePath(const QString &relative) const
{
    return root.filePath(relative);
}

void TestTree::add(const char *entry)
{
    const QByteArray text(entry);
    const qsizetype contentAt = text.indexOf(" << ");
    const qsizetype linkAt = text.indexOf(" -> ");
    bool made = false;
    if (contentAt >= 0)
        made = writeFile(QString::fromUtf8(text.left(contentAt)), text.mid(contentAt + 4));
    else if (linkAt >= 0)
        made = makeLink(QString::fromUtf8(text.left(linkAt)), QString::fromUtf8(text.mid(linkAt + 4)));
    else if (text.endsWith('/'))
        made = makeFolder(QString::fromUtf8(text));
    else
        made = writeFile(QString::fromUtf8(text), QByteArray());
    valid = valid && made;
}

bool TestTree::makeFolder(const QString &relative)
{
    return QDir(root.path()).mkpath(relative);
}

bool TestTree::writeFile(const QString &relative, const QByteArray &bytes)
{
    const QString full = filePath(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        return false;
    QFile file(full);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool TestTree::makeLink(const QString &relative, const QString &target)
{
    const QString full = filePath(relative);
    if (!QDir().mkpath(QFileInfo(full).absolutePath()))
        return false;
    // The target is stored as given, so relative links stay relative.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()) == 0;
}
