#include "support/ordinary_user.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList ordinaryUserPrefix()
{
    if (!runningAsRoot())
        return {};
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
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                             | QFile::ExeOther);
}
