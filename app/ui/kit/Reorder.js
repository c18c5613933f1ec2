.pragma library

// The index an item takes when it is dropped into the gap `gapIndex` (0 = before the first item,
// count = after the last): the gap counted in the list without the item, so an item moving down
// lands one lower than the gap it was dropped into.
function droppedIndex(oldIndex, gapIndex) {
    return gapIndex > oldIndex ? gapIndex - 1 : gapIndex;
}

// A copy of `items` with the item at `oldIndex` moved to `newIndex` (as given by droppedIndex).
function moved(items, oldIndex, newIndex) {
    const copy = items.slice();
    const item = copy.splice(oldIndex, 1)[0];
    copy.splice(newIndex, 0, item);
    return copy;
}

// The gap a dragged item falls into: the number of the other items whose centre lies above the
// dragged item's centre, counted in the full list (so the item's own place is gap oldIndex or
// oldIndex + 1, both meaning "no move").
function gapAt(centres, oldIndex, draggedCentre) {
    let above = 0;
    for (let i = 0; i < centres.length; ++i) {
        if (i !== oldIndex && centres[i] < draggedCentre)
            ++above;
    }
    return above >= oldIndex ? above + 1 : above;
}
