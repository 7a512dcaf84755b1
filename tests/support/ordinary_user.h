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

// `program` as the ordinary user can run it with all it reads. A checkout
// in a folder of root's alone (a clone in `mktemp -d`) keeps nobody from the
// build's files, the map page that publish copies among them: the program is
// then run from a copy in an open temporary folder, laid out as installed,
// with the page beside it.
QString reachableByOrdinaryUser(const QString &program);
