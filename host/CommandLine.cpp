/*
 * Decodes the arguments one by one; an undecodable one still takes its place in the list, so later
 * positions do not shift.
 */
#include "host/CommandLine.h"

#include <QStringDecoder>

QStringList commandLineArguments(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString argument = decoder.decode(QByteArrayView(argv[i]));
        arguments.append(decoder.hasError() ? QString() : argument);
    }
    return arguments;
}
