"""Random nested Python values for fuzzing the module boundary."""

import math


class Term(str):
    """A str subclass that compares and hashes like a plain str."""


class OddTerm(str):
    """A str subclass whose equality and hash disagree with plain str."""

    def __eq__(self, other):
        return False

    def __hash__(self):
        return 7


class TermSet(set):
    def __iter__(self):
        return iter(["not", "these"])


class Table(dict):
    def items(self):
        return []


class Triple(tuple):
    pass


class FloatLike:
    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value


class Mutator:
    """Changes the dict it sits in when converted to float."""

    def __init__(self, target, how):
        self.target = target
        self.how = how

    def __float__(self):
        if self.how == 0:
            self.target["grown" + str(len(self.target))] = 1.0
        elif self.how == 1 and self.target:
            self.target.pop(next(iter(self.target)))
            self.target["swapped" + str(len(self.target))] = 2.0
        elif self.how == 2:
            self.target.clear()
        return 0.5


class BadFloat:
    def __float__(self):
        raise TypeError("no float")


class Values:
    """Draws values from an atheris FuzzedDataProvider."""

    def __init__(self, provider):
        self.data = provider

    def pick(self, count):
        return self.data.ConsumeIntInRange(0, count - 1)

    def text(self):
        kind = self.pick(5)
        if kind == 0:
            return self.data.ConsumeUnicodeNoSurrogates(self.pick(6))
        if kind == 1:
            return self.data.ConsumeUnicode(self.pick(4))  # may hold lone surrogates
        if kind == 2:
            return ["a", "b", "c", "owl:Thing", "is_a", "part_of", "", "set1"][self.pick(8)]
        if kind == 3:
            return Term(["a", "b", "c", "is_a"][self.pick(4)])
        return OddTerm(["a", "b"][self.pick(2)])

    def number(self):
        kind = self.pick(8)
        if kind == 0:
            return self.data.ConsumeInt(self.pick(80) + 1)  # may overflow a double
        if kind == 1:
            return [math.nan, math.inf, -math.inf, -0.0, 0.0][self.pick(5)]
        if kind == 2:
            return FloatLike(self.data.ConsumeFloat())
        if kind == 3:
            return BadFloat()
        if kind == 4:
            return bool(self.pick(2))
        if kind == 5:
            return self.text()
        return self.data.ConsumeFloat()

    def term_set(self, depth):
        members = {self.text() for _ in range(self.pick(6))}
        if self.pick(8) == 0:
            try:
                members.add(self.any(depth + 1))  # a wrong member now and then
            except TypeError:
                pass  # unhashable
        kind = self.pick(6)
        if kind == 0:
            return TermSet(members)
        if kind == 1:
            return frozenset(members)
        return members

    def score_map(self, depth):
        table = Table() if self.pick(6) == 0 else {}
        for _ in range(self.pick(6)):
            table[self.text()] = self.number()
        if self.pick(6) == 0:
            table[self.text()] = Mutator(table, self.pick(3))
        return table

    def nested_map(self, depth, inner):
        return {self.text(): inner(depth + 1) for _ in range(self.pick(5))}

    def triples(self, depth):
        items = []
        for _ in range(self.pick(8)):
            kind = self.pick(10)
            if kind == 0:
                items.append(self.any(depth + 1))
            elif kind == 1:
                items.append(tuple(self.text() for _ in range(self.pick(5))))
            elif kind == 2:
                items.append(Triple((self.text(), self.text(), self.text())))
            else:
                items.append((self.text(), self.text(), self.text()))
        return tuple(items) if self.pick(4) == 0 else items

    def any(self, depth=0):
        if depth > 3:
            return self.text()
        kind = self.pick(12)
        if kind == 0:
            return None
        if kind == 1:
            return self.number()
        if kind == 2:
            return self.text()
        if kind == 3:
            return self.term_set(depth)
        if kind == 4:
            return self.score_map(depth)
        if kind == 5:
            return self.nested_map(depth, self.score_map)
        if kind == 6:
            return self.nested_map(depth, lambda d: self.nested_map(d, self.term_set))
        if kind == 7:
            return self.triples(depth)
        if kind == 8:
            return [self.any(depth + 1) for _ in range(self.pick(3))]
        if kind == 9:
            return self.data.ConsumeBytes(self.pick(5))
        if kind == 10:
            return iter([("a", "b", "c")])
        return self.text()
