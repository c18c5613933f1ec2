/*
 * Keeps the last list of tiles and turns each new list into row signals for a QML view. setTiles
 * compares the new list with the stored one and then resets, removes, updates or inserts. data and
 * rowCount read the stored list alone, so rows may come or go only between the matching begin and
 * end calls.
 */
#include "ui/live/LiveStripModel.h"

int LiveStripModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is an item, and items have no children.
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant LiveStripModel::data(const QModelIndex& index, int role) const {
    // A row past the end gives an invalid QVariant instead of an out-of-range read.
    if (!index.isValid() || index.row() >= tiles_.size())
        return {};
    const StripTile& tile = tiles_[index.row()];
    switch (role) {
    case LiveRole:
        return tile.live;
    case ArtifactIdRole:
        return tile.artifactId;
    case VideoRole:
        return tile.video;
    case StatusRole:
        return tile.status;
    case StatusTextRole:
        return tile.statusText;
    case ThumbnailRole:
        return tile.thumbnail;
    case ExtensionRole:
        return tile.extension;
    case DurationTextRole:
        return tile.durationText;
    case RecordingRole:
        return tile.isRecording;
    case RecordingStateRole:
        return tile.recordingState;
    case ElapsedRole:
        return tile.recordingElapsedMs;
    case PendingRole:
        return tile.isPending;
    case CompleteRole:
        return tile.isComplete;
    case ProgressRole:
        return tile.progress;
    case EnabledRole:
        return tile.enabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveStripModel::roleNames() const {
    return {{LiveRole, "live"},
            {ArtifactIdRole, "artifactId"},
            {VideoRole, "video"},
            {StatusRole, "status"},
            {StatusTextRole, "statusText"},
            {ThumbnailRole, "thumbnail"},
            {ExtensionRole, "extension"},
            {DurationTextRole, "durationText"},
            {RecordingRole, "isRecording"},
            {RecordingStateRole, "recordingState"},
            {ElapsedRole, "recordingElapsedMs"},
            {PendingRole, "isPending"},
            {CompleteRole, "isComplete"},
            {ProgressRole, "progress"},
            {EnabledRole, "enabled"}};
}

void LiveStripModel::setTiles(const QList<StripTile>& tiles) {
    // The rows both lists have. With 3 stored and 4 new tiles it is 3: rows 0 to 2 are compared
    // and row 3 is inserted.
    const qsizetype kept = std::min(tiles.size(), tiles_.size());
    // Tiles are only ever appended or dropped at the end, or the strip starts over.
    for (qsizetype row = 0; row < kept; ++row)
        if (tiles[row].artifactId != tiles_[row].artifactId || tiles[row].live != tiles_[row].live) {
            // A different id or live flag in a shared row means the rows no longer stand for the
            // same items, so the view starts over.
            beginResetModel();
            tiles_ = tiles;
            endResetModel();
            return;
        }
    if (tiles.size() < tiles_.size()) {
        // Both ends are inclusive: going from 4 tiles to 2 removes rows 2 to 3.
        beginRemoveRows({}, int(tiles.size()), int(tiles_.size() - 1));
        tiles_.resize(tiles.size());
        endRemoveRows();
    }
    for (qsizetype row = 0; row < kept; ++row)
        if (!(tiles[row] == tiles_[row])) {
            // Stored before the signal, since a view answers it by reading data().
            tiles_[row] = tiles[row];
            Q_EMIT dataChanged(index(int(row)), index(int(row)));
        }
    if (tiles.size() > tiles_.size()) {
        beginInsertRows({}, int(tiles_.size()), int(tiles.size() - 1));
        tiles_.append(tiles.mid(tiles_.size()));
        endInsertRows();
    }
}
