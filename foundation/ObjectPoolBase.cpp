/*
 * Supplies only the class name; pools implement Return themselves.
 */
#include "foundation/ObjectPoolBase.h"

namespace kestrune {

const char* ObjectPoolBase::GetClassName() const { return "ObjectPoolBase"; }

}  // namespace kestrune
