#include "OfflineRenderer.h"
#include <gtest/gtest.h>
