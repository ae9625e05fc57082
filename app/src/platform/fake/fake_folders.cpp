#include "platform/fake/fake_folders.h"
