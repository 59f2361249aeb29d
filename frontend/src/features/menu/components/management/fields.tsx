// The small labelled controls that the menu editors' forms are made of.
export { ErrorLine, Field, SwitchField, selectClass } from '@/components/ui/field';
