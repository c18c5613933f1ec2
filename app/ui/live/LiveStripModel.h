/*
 * Declares a flat list model whose roles give QML the fields of a StripTile, with setTiles as the
 * one way to change its content.
 */
#pragma once

#include "ui/live/StripTile.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The strip's items for QML; a change touches only the rows that changed.
class LiveStripModel : public QAbstractListModel {
    Q_OBJECT
public:
    // Starts above Qt::UserRole to stay clear of Qt's own roles. A new role needs a case in data()
    // and a name in roleNames() before QML can read it.
    enum Role {
        LiveRole = Qt::UserRole + 1,
        ArtifactIdRole,
        VideoRole,
        StatusRole,
        StatusTextRole,
        ThumbnailRole,
        ExtensionRole,
        DurationTextRole,
        RecordingRole,
        RecordingStateRole,
        ElapsedRole,
        PendingRole,
        CompleteRole,
        ProgressRole,
        EnabledRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<StripTile>& tiles() const { return tiles_; }
    void setTiles(const QList<StripTile>& tiles);

private:
    QList<StripTile> tiles_;
};
