"""A griffe extension: a stub function given only as ``@overload``s (the
`vantrel` functions that take a float or any number-like score) is
documented by its first overload, which carries the docstring; without it
the function would have no entry in the reference."""
import griffe


class OverloadsAsFunctions(griffe.Extension):
    def on_package(self, *, pkg: griffe.Module, **kwargs) -> None:
        self._fill(pkg)

    def _fill(self, module: griffe.Module) -> None:
        for name, overloads in getattr(module, "overloads", {}).items():
            if name in module.members or not overloads:
                continue
            documented = next((f for f in overloads if f.docstring), overloads[0])
            documented.overloads = None
            module.set_member(name, documented)
        for member in module.modules.values():
            self._fill(member)
