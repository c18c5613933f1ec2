#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QVariantMap>

// Cards of computers for a list on a screen, each the map a delegate reads as `cardData`, told apart by
// their "fingerprint". A new list touches only the cards that changed: the others keep their items,
// so a list that changes often does not rebuild every card each time.
class DeviceCardModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Webcam tab makes its card lists")
public:
    enum Role { CardRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QVariantMap>& cards() const { return cards_; }
    // Brings the rows to `next`: cards that went are removed, cards that came are inserted, cards that
    // moved are moved and cards whose content changed are updated in place.
    void setCards(const QList<QVariantMap>& next);

private:
    QList<QVariantMap> cards_;
};
