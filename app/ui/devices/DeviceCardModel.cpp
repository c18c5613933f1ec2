/*
 * Keeps a list of card maps and turns each new list into the row removals, insertions, moves and
 * updates that lead to it. Cards are matched by fingerprint alone; their content is compared only
 * once they are in place.
 */
#include "ui/devices/DeviceCardModel.h"

#include <QSet>

namespace {

// A card without a fingerprint has an empty key, so all such cards count as the same one.
QString keyOf(const QVariantMap& card) {
    return card.value(QStringLiteral("fingerprint")).toString();
}

} // namespace

int DeviceCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(cards_.size());
}

QVariant DeviceCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= cards_.size() || role != CardRole)
        return {};
    return cards_[index.row()];
}

QHash<int, QByteArray> DeviceCardModel::roleNames() const {
    return {{CardRole, "cardData"}};
}

void DeviceCardModel::setCards(const QList<QVariantMap>& next) {
    QSet<QString> kept;
    for (const QVariantMap& card : next)
        kept.insert(keyOf(card));
    // Going from the last row up, a removal does not shift the rows still to be checked.
    for (int row = int(cards_.size()) - 1; row >= 0; --row)
        if (!kept.contains(keyOf(cards_[row]))) {
            beginRemoveRows({}, row, row);
            cards_.removeAt(row);
            endRemoveRows();
        }
    // Every card before `row` is in its place now; the rest follow from `row` on.
    for (int row = 0; row < next.size(); ++row) {
        const QString key = keyOf(next[row]);
        // From A, C towards C, A, D: C is found at 1 and moved to 0, A is then in place, and D is
        // inserted at 2. The search starts at `row`, so a move goes only towards the front.
        int at = row;
        while (at < cards_.size() && keyOf(cards_[at]) != key)
            ++at;
        if (at == cards_.size()) {
            beginInsertRows({}, row, row);
            cards_.insert(row, next[row]);
            endInsertRows();
            continue;
        }
        if (at != row) {
            beginMoveRows({}, at, at, {}, row);
            cards_.move(at, row);
            endMoveRows();
        }
        if (cards_[row] != next[row]) {
            cards_[row] = next[row];
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    // Only a list that named a card twice leaves rows behind.
    if (cards_.size() > next.size()) {
        beginRemoveRows({}, int(next.size()), int(cards_.size()) - 1);
        cards_.resize(next.size());
        endRemoveRows();
    }
}
