"""The public API, found by introspection: the reference pages are built
from it (docs/hooks.py) and the built site is checked against it
(docs/check_reference.py), so a new public name needs no edit here."""
import importlib
import inspect
import pkgutil
from typing import Dict, List

PACKAGES = ("vantrel", "vantrel_index")


def public_modules() -> List[str]:
    """Every public module: the packages and their submodules without a
    leading underscore."""
    names = []
    for package in PACKAGES:
        module = importlib.import_module(package)
        names.append(package)
        for info in pkgutil.iter_modules(getattr(module, "__path__", [])):
            if not info.name.startswith("_"):
                names.append(f"{package}.{info.name}")
    return names


def module_members(name: str) -> List[str]:
    """A module's public names: its ``__all__``, else the names without a
    leading underscore of the functions and classes defined in it."""
    module = importlib.import_module(name)
    exported = getattr(module, "__all__", None)
    if exported is not None:
        return list(exported)
    return [key for key, value in vars(module).items()
            if not key.startswith("_") and (inspect.isfunction(value) or inspect.isclass(value))
            and getattr(value, "__module__", None) == name]


def class_members(cls: type) -> List[str]:
    """A class's public members, inherited ones included (the native base's
    methods too), but not those of Python's own types (tuple, list)."""
    names = set()
    for klass in cls.__mro__:
        if klass.__module__.split(".")[0] not in PACKAGES:
            continue
        names.update(key for key in vars(klass) if not key.startswith("_"))
        names.update(getattr(klass, "_fields", ()))
    return sorted(names)


def public_api() -> Dict[str, List[str]]:
    """Each public module's qualified public names, each class followed by
    its members' qualified names."""
    api = {}
    for name in public_modules():
        module = importlib.import_module(name)
        entries = []
        for member in module_members(name):
            entries.append(f"{name}.{member}")
            value = getattr(module, member)
            if inspect.isclass(value):
                entries.extend(f"{name}.{member}.{key}" for key in class_members(value))
        api[name] = entries
    return api
