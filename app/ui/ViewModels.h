#pragma once

class Container;

// Hands the screens' view models to QML, once the state container exists and before the root view
// loads: the pairing model (the singleton Pairing of the module Vistaro.Models).
void registerViewModels(Container& container);
