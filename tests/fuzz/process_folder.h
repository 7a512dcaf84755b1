#pragma once
// A folder in memory for one fuzzing process, /dev/shm/NAME-PID, made
// afresh. The folders of earlier processes of that name that ended without
// removing theirs (a finding ends a process at once) are removed first.

#include <QDir>
#include <QString>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

inline QString processFolder(const QString &name)
{
    QDir shm(QStringLiteral("/dev/shm"));
    const QString prefix = name + u'-';
    for (const QString &entry : shm.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.mid(prefix.size()).toInt(&isNumber));
        if (isNumber && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(shm.filePath(entry)).removeRecursively();
    }
    const QString folder = shm.filePath(prefix + QString::number(::getpid()));
    QDir(folder).removeRecursively();
    return QDir().mkpath(folder) ? folder : QString();
}
