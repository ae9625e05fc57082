#pragma once
// Identifiers shared by pelmoran.rc and the code that loads the resources.
#define PELMORAN_ICON 1
