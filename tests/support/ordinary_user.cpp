/*
 * Lets tests run a program without root's rights. For any user but root the functions change
 * nothing: the prefix is empty, folders stay as they are and programs keep their path. For root,
 * the prefix switches to user and group 65534, and reachableByOrdinaryUser() probes whether that
 * user can execute the program. If not, installedCopy() puts it with the map page into a temporary
 * folder opened to others.
 */
#include "support/ordinary_user.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList ordinaryUserPrefix()
{
    if (!runningAsRoot())
        return {};
    // The supplementary groups must go along with the ids, or root's groups could still open
    // files. "--" ends setpriv's own options, so the program and its arguments can follow
    // directly.
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

QString whyNoOrdinaryUser()
{
    if (!runningAsRoot())
        return {};
    // A container may deny root the change of user; try it once on a harmless program.
    const QStringList prefix = ordinaryUserPrefix();
    QProcess probe;
    probe.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral("true")});
    // A setpriv that is missing or hangs is explained by errorString(); one that ran and was
    // refused explains itself on standard error.
    if (!probe.waitForFinished(30000))
        return QStringLiteral("could not drop privileges with setpriv: ") + probe.errorString();
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("could not drop privileges with setpriv: ")
               + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    return {};
}

bool openToOrdinaryUser(const QString &folder)
{
    if (!runningAsRoot())
        return true;
    // This replaces the whole mode, giving 0705. The ordinary user is neither the owner nor in the
    // group of a folder of root's, so the bits for others decide.
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther);
}

namespace {

bool ordinaryUserCanRun(const QString &program)
{
    const QStringList prefix = ordinaryUserPrefix();
    QProcess probe;
    // The test runs as the ordinary user, so a closed folder anywhere above the program also
    // yields false.
    probe.start(prefix.first(), prefix.mid(1) + QStringList{QStringLiteral("test"), QStringLiteral("-x"), program});
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool copyInto(const QString &from, const QString &to)
{
    // QFile::copy() makes no folders and refuses an existing target.
    return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
}

// The page's own files and the Leaflet it copies; none of npm's other packages.
bool copyMapPage(const QString &page, const QString &into)
{
    const QDir root(page);
    QDirIterator files(page, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = root.relativeFilePath(file);
        // Copies "node_modules/leaflet/dist/leaflet.js" but skips
        // "node_modules/leaflet/package.json".
        if (relative.startsWith(QLatin1String("node_modules/"))
            && !relative.startsWith(QLatin1String("node_modules/leaflet/dist/")))
            continue;
        if (!copyInto(file, into + QLatin1Char('/') + relative))
            return false;
    }
    return true;
}

QString installedCopy(const QString &program)
{
    // Static, so one folder serves the whole process and is removed when it exits.
    static QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/geofold-programs-XXXXXX"));
    if (!copies.isValid() || !openToOrdinaryUser(copies.path()))
        return program;
    const QString copy = copies.filePath(QStringLiteral("bin/") + QFileInfo(program).fileName());
    if (QFileInfo::exists(copy))
        return copy;
    const QString page = copies.filePath(QStringLiteral("share/geofold/map"));
    // The page is copied once, along with the first program. If a copy fails, the original path is
    // returned and the run itself shows the trouble.
    if (!QFileInfo::exists(page) && !copyMapPage(QStringLiteral(GEOFOLD_SOURCE_PAGE), page))
        return program;
    return copyInto(program, copy) ? copy : program;
}

}

QString reachableByOrdinaryUser(const QString &program)
{
    if (!runningAsRoot())
        return program;
    static QHash<QString, QString> reachable;
    // The answer is kept either way, so each program is probed once per process.
    if (!reachable.contains(program))
        reachable.insert(program, ordinaryUserCanRun(program) ? program : installedCopy(program));
    return reachable.value(program);
}
