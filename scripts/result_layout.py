"""What the measuring scripts read of a result file, in every layout version."""


def kept(doc, kind):
    """A comparison of a result file by kind, in the layout of version 4 or of an earlier one."""
    for c in doc.get("comparisons", []):
        if c["kind"] == kind:
            return c
    if kind == "allocators":
        return {"cells": doc["comparison"], "rule": doc.get("comparison_rule", {})} if "comparison" in doc else {}
    old = doc.get(kind, {})
    return dict(old, rule=old.get("rule", old)) if old else {}
