#pragma once
// Readers of the model file's elements: the attributes of an element as parameters,
// and the rules of a capability or an item ("Constraints" groups of "Constraint"s).
#include <msxml2.h>

class CParameterSupport;
class CConstraintSupport;

// Every attribute of the element, in document order, becomes a parameter of the
// target (through its virtual Add, so "VALUE" also sets a value). False only for a
// missing element or target.
bool AddElementAttributes(IXMLDOMNode* pElement, CParameterSupport* pTarget);

// Every "./Constraints" group with an "ID" and not switched off by VALUE="FALSE" gives
// one rule per "./Constraint" with a "VALUE": name = the group's ID, permit = the
// group's PERMIT is "TRUE" (any case), parameters = the rule's attributes. False only
// for a missing element or target.
bool ReadConstraints(IXMLDOMNode* pElement, CConstraintSupport* pTarget);
