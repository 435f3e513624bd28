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


def invocation(out, name, suffix, kind=str):
    """What a measuring script kept of one invocation: OUT/NAME.SUFFIX (its exit status, wall
    time, standard error) read as KIND, or None when it is missing or not of that kind."""
    try:
        with open(f"{out}/{name}.{suffix}") as f:
            return kind(f.read().strip())
    except (OSError, ValueError):
        return None


def allocator_cells(doc):
    """The allocator comparison's cells of a result file by (label, size)."""
    return {(c["label"], c["size"]): c for c in kept(doc, "allocators").get("cells", [])}


def build_cells(doc):
    """The build comparison's cells of a result file by (allocator, label, size)."""
    return {(c["allocator"], c["label"], c["size"]): c for c in kept(doc, "against").get("cells", [])}
