#pragma once
// Runs a program as an ordinary user, for whom permissions hold: the tests'
// own user, or when the suite runs as root (who passes every permission
// check) the user nobody, through setpriv.

#include <QString>
#include <QStringList>

bool runningAsRoot();

// Goes before the program to run it as an ordinary user: empty unless root.
QStringList ordinaryUserPrefix();

// Why no program can be run as an ordinary user here (root whom setpriv
// cannot turn into nobody); empty when one can, so that tests skip clearly.
QString whyNoOrdinaryUser();

// Lets the ordinary user read and enter `folder`: the temporary folders
// that root makes are root's alone. Nothing to do for any other user.
bool openToOrdinaryUser(const QString &folder);
