#include "script/marker_script.h"

QString buildMarkerScript()
{
    return QStringLiteral("var mymarkers = [\n];\n");
}

bool writeMarkerScript(QIODevice &device)
{
    const QByteArray bytes = buildMarkerScript().toUtf8();
    return device.write(bytes) == bytes.size();
}
