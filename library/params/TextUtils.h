#pragma once

#include "Text.h"

// Text rules shared by the parameter store.

// The statements' texts are quoted as everywhere else in the product.
using kest::QuotedStr;
