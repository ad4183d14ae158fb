#pragma once
// Tests point the volatile registry at a file of their own; null restores the per-user store.
void SetRegistryStoreForTesting(const char* path);
// The file set, or an empty string.
const char* GetRegistryStoreForTesting();
