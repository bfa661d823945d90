"""Inputs that steer the score-table functions off their in-place paths."""


class Text(str):
    """A str subclass: its keys and members take the copying conversions."""


class Score:
    """A score converted through __float__, which runs Python code."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        return self.value
