#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The numbers n of the placeholders {n} in a text, in the order they appear.
QList<int> placeholderNumbers(QStringView text);

// The text with every placeholder {n} replaced by the n-th argument, in one pass over the text, so
// that an argument holding "{2}" stays as it is. A placeholder without an argument stays as written.
// Each argument goes in isolated (isolatedArgument), so a name never turns the text around it.
QString fillPlaceholders(QStringView text, const QStringList& arguments);
