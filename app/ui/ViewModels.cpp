/*
 * Takes the pairing model from the container and registers it for QML.
 */
#include "ui/ViewModels.h"

#include "ui/pairing/PairingPageModel.h"

void registerViewModels(Container& container) {
    container.read(pairingPageModelProvider).registerForQml();
}
