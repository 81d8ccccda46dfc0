// The module's exported functions. Filled in with the module spine.
